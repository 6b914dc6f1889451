// Builds Daemonkeeper's window and controller and connects them.
#include "Program.h"

namespace daemonkeeper {

Program::Program(common::PrivilegedRunner &runner)
    : main(window, runner) {
    main.awakeFromNib();
}

Program::Program(common::PrivilegedRunner &runner, StartupItemPaths startupPaths)
    : main(window, runner, std::move(startupPaths)) {
    main.awakeFromNib();
}

} // namespace daemonkeeper
