#include <cstdio>

int main() {
  std::printf("Talvesk12 %d.%d\n", TALVESK_VERSION_MAJOR, TALVESK_VERSION_MINOR);
  return 0;
}
