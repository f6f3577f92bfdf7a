#include "marnox/app/startup.hpp"

int main(int argc, char** argv) { marnox::app::run(argc, argv); }
