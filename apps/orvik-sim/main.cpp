/*
 * Passes the command-line arguments, without the program name, to RunSim.
 */
#include "apps/orvik-sim/Sim.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return orvik_sim::RunSim(args);
}
