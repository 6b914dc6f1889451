// Builds Accountkeeper's windows and controllers and connects them.
#include "Program.h"

namespace accountkeeper {

Program::Program(common::PrivilegedRunner &runner)
    : adduser(addUserWindow)
    , edituser(editUserWindow)
    , main(window, adduser, edituser, runner) {
    adduser.setMain(&main);
    edituser.setMain(&main);
    main.awakeFromNib();
    adduser.awakeFromNib();
    edituser.awakeFromNib();
}

} // namespace accountkeeper
