// The quorvane program's entry: see Program.h.
#include <iostream>
#include <string>
#include <vector>

#include "app/Program.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return Program::run(arguments, std::cout, std::cerr);
}
