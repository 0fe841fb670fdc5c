// make-sample-store DIR [--serial N] [--extras-serial N] [--customer-serial N]
//
// Lays out DIR/DATA/ with a sample database: the configuration record of a
// new store carrying the sample serial 12345678, the same serial in record 1
// of the extras and customer files, and a few records in every data file.
// The serial options make other databases for trying and testing, such as
// one whose files disagree.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "sample_store.h"

namespace {

bool ParseSerial(const char* text, std::uint32_t& serial) {
  try {
    std::size_t used = 0;
    const unsigned long long value = std::stoull(text, &used, 10);
    if (text[used] != '\0' || value > 0xFFFFFFFFULL || text[0] == '-') return false;
    serial = static_cast<std::uint32_t>(value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int Usage() {
  std::fputs(
      "usage: make-sample-store DIR [--serial N] [--extras-serial N] [--customer-serial N]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) return Usage();
  crustora::tools::SampleSerials serials;
  bool extras_set = false;
  bool customer_set = false;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    std::uint32_t value = 0;
    if (!ParseSerial(argv[i + 1], value)) return Usage();
    if (option == "--serial") {
      serials.config = value;
    } else if (option == "--extras-serial") {
      serials.extras = value;
      extras_set = true;
    } else if (option == "--customer-serial") {
      serials.customer = value;
      customer_set = true;
    } else {
      return Usage();
    }
  }
  if (!extras_set) serials.extras = serials.config;
  if (!customer_set) serials.customer = serials.config;

  const std::filesystem::path data = std::filesystem::path(argv[1]) / "DATA";
  if (!crustora::tools::WriteSampleStore(data, serials)) {
    std::fprintf(stderr, "make-sample-store: cannot write the sample database in %s\n",
                 data.string().c_str());
    return 1;
  }
  return 0;
}
