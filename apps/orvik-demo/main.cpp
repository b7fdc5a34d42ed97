/*
 * Passes the command line to RunDemo and returns its exit code.
 */
#include "DemoApp.h"

int main(int argc, char** argv) {
    // Skips argv[0], the program name.
    std::vector<std::string> args(argv + 1, argv + argc);
    return orvik_demo::RunDemo(args);
}
