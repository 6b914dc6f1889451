// Builds Accountkeeper's windows and controllers and connects them.
#include "Program.h"

#include "DialogSupport.h"

namespace accountkeeper {

Program::Program(common::PrivilegedRunner &runner)
    : adduser(addUserWindow)
    , edituser(editUserWindow)
    , main(window, adduser, edituser, runner) {
    adduser.setMain(&main);
    edituser.setMain(&main);
    // The dialogs stay non-modal windows of their own, owned by the main window.
    belongToWindow(&addUserWindow, &window);
    belongToWindow(&editUserWindow, &window);
    main.awakeFromNib();
    adduser.awakeFromNib();
    edituser.awakeFromNib();
}

} // namespace accountkeeper
