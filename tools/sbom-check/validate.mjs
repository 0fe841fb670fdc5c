#!/usr/bin/env node
// validate.mjs BOM.cdx.json: whether the file is a bill of materials that
// CycloneDX's published JSON schema of its specVersion accepts (the strict
// schema, which @cyclonedx/cyclonedx-library ships and validates with ajv),
// and each licence expression in it parses as an SPDX expression. Says
// what is wrong and exits 1 when it is not; exits 0 when it is.
import { readFile } from 'node:fs/promises'
import { Validation } from '@cyclonedx/cyclonedx-library'
import parseSpdx from 'spdx-expression-parse'

const [file] = process.argv.slice(2)
if (!file) {
  console.error('usage: validate.mjs BOM.cdx.json')
  process.exit(2)
}
const text = await readFile(file, 'utf8')
let bom
try {
  bom = JSON.parse(text)
} catch (error) {
  console.error(`${file}: not JSON: ${error.message}`)
  process.exit(1)
}
// The version the bill declares; the library has a schema for each version
// it knows, and refuses any other (NotImplementedError).
const version = bom.specVersion
let errors
try {
  errors = await new Validation.JsonStrictValidator(version).validate(text)
} catch (error) {
  if (!(error instanceof Validation.NotImplementedError)) throw error
  console.error(`${file}: no CycloneDX version ${JSON.stringify(version)}`)
  process.exit(1)
}
if (errors !== null) {
  console.error(`${file}: not valid CycloneDX ${version}:\n${JSON.stringify(errors, null, 2)}`)
  process.exit(1)
}
const components = [bom.metadata?.component, ...(bom.components ?? [])].filter(Boolean)
for (const component of components) {
  for (const licence of component.licenses ?? []) {
    if (licence.expression === undefined) continue
    try {
      parseSpdx(licence.expression)
    } catch (error) {
      console.error(`${file}: ${component.name}: licence ${licence.expression} is no SPDX expression: ${error.message}`)
      process.exit(1)
    }
  }
}
console.log(`${file}: valid CycloneDX ${version}`)
