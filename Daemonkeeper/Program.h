// Daemonkeeper's window and controller, built and connected as the program starts.
#pragma once

#include "MainController.h"
#include "MainWindow.h"

namespace common {
class PrivilegedRunner;
}

namespace daemonkeeper {

// Members are declared so that the window outlives the controller that holds it.
struct Program {
    explicit Program(common::PrivilegedRunner &runner);
    // Test-only: the start-at-boot item looked for at other paths.
    Program(common::PrivilegedRunner &runner, StartupItemPaths startupPaths);

    MainWindow window;
    MainController main;
};

} // namespace daemonkeeper
