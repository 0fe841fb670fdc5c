// The floor of a durable removal: what a run needs of the system, and
// nothing else. Unlinks each path given (the seven files of a store's
// DATA/), then puts the folder of the first on the disk with one fsync, as
// a run does before it says "Sample Data Removed!". bench/run builds it and
// times it, started as the run is.

#include <fcntl.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  for (int i = 1; i < argc; ++i) (void)unlink(argv[i]);
  std::string folder(argv[1]);
  folder.erase(folder.find_last_of('/') + 1);
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return 1;
  const int synced = fsync(descriptor);
  (void)close(descriptor);
  return synced == 0 ? 0 : 1;
}
