// Accountkeeper's windows and controllers, built and connected as the program starts.
#pragma once

#include "AddUserController.h"
#include "AddUserWindow.h"
#include "EditUserController.h"
#include "EditUserWindow.h"
#include "MainController.h"
#include "MainWindow.h"

#include <functional>

namespace common {
class PrivilegedRunner;
}

namespace accountkeeper {

// Members are declared so that the windows outlive the controllers that hold them.
struct Program {
    // `terminate` ends the program; by default it quits the event loop.
    explicit Program(common::PrivilegedRunner &runner, std::function<void()> terminate = {});

    MainWindow window;
    AddUserWindow addUserWindow;
    EditUserWindow editUserWindow;
    AddUserController adduser;
    EditUserController edituser;
    MainController main;
};

} // namespace accountkeeper
