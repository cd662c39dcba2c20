// Mira Holloway Lantern Rally!: the game is its scripts in data/; the host does the rest.
#include "vantor/core/host.h"

int main(int argc, char** argv) {
  RunGame(std::string("Mira Holloway Lantern Rally!"), std::string("vavoreze.ttf"), 1024, 768, argc, argv);
  return 0;
}
