// Accountkeeper's windows and controllers, built and connected as the program starts.
#pragma once

#include "AddUserController.h"
#include "AddUserWindow.h"
#include "EditUserController.h"
#include "EditUserWindow.h"
#include "MainController.h"
#include "MainWindow.h"

namespace common {
class PrivilegedRunner;
}

namespace accountkeeper {

// Members are declared so that the windows outlive the controllers that hold them.
struct Program {
    explicit Program(common::PrivilegedRunner &runner);

    MainWindow window;
    AddUserWindow addUserWindow;
    EditUserWindow editUserWindow;
    AddUserController adduser;
    EditUserController edituser;
    MainController main;
};

} // namespace accountkeeper
