// Logic script: joystick, pendant and background logic.

function ON()
{
    init()
}

function init()
{
    // The machine builder's own include file (script/include) is not part
    // of the program: switch it on once it is there.
    //SCRIPT.includeFile("/include/ZqJoystick.js")
}
