// A program for the heap probe's test: it holds and frees a block as told on standard
// input, and says whether the probe's variables are still in its environment, where the
// programs it starts would find them.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

int main() {
  std::string line;
  char* block = nullptr;
  while (std::getline(std::cin, line)) {
    if (line == "env") {
      const bool inherited = std::getenv("LD_PRELOAD") || std::getenv("MARNOX_HEAP_PROBE_FILE");
      std::cout << (inherited ? "inherited" : "clean") << std::endl;
    } else if (line.rfind("hold ", 0) == 0) {
      const std::size_t n = std::stoul(line.substr(5));
      delete[] block;
      block = new char[n];
      std::memset(block, 1, n);
      std::cout << "held" << std::endl;
    } else if (line == "free") {
      delete[] block;
      block = nullptr;
      std::cout << "freed" << std::endl;
    }
  }
  delete[] block;
}
