// A program that holds a read lease on a file, as Samba's kernel oplocks or
// an NFS server's delegation hold one, and is slow to give it up: it never
// answers the lease's break, which the system then ends after its
// lease-break time. It writes "held" on a line of its own once the lease is
// taken, keeps it until its standard input ends, then ends. Exit code 0 when
// the lease was held, 1 when it could not be taken, 2 on wrong use. A lease
// needs the file's owner or CAP_LEASE.
//
// Usage: hold-lease FILE

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: hold-lease FILE\n", stderr);
    return 2;
  }
  // The break's signal would end the holder, and so the lease: ignored.
  (void)std::signal(SIGIO, SIG_IGN);
  const int file = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (file < 0 || ::fcntl(file, F_SETLEASE, F_RDLCK) != 0) {
    std::perror("hold-lease");
    return 1;
  }
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  while (std::fgetc(stdin) != EOF) {
  }
  ::close(file);
  return 0;
}
