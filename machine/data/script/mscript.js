// Machine script: the M-codes and the machine's events.
// A function not defined here runs its default body.

var iM = 5
var posSetTool = {X: 0, Y: 0, Z: 0}   // tool length measuring point
var posChTool = {X: 0, Y: 0, Z: 0}    // tool change point

// Waits ms milliseconds (timer 10)
function DELAY(ms)
{
    TIMER.restart(10)
    while (TIMER.getCount(10) < ms)
        SCRIPT.process()
}

function WAIT(a)
{
    DELAY(100)
    return a
}

// Tool change
function M6()
{
}

function M7()
{
    //MACHINE.setOutput(2, 1) // air on
}

function M8()
{
    //MACHINE.setOutput(3, 1) // coolant on
}

function M9()
{
    //MACHINE.setOutput(2, 0) // air off
    //MACHINE.setOutput(3, 0) // coolant off
}

// Spindle clockwise
function M3()
{
    MACHINE.setStateSpindle(1)
    return 1
}

// Spindle counter-clockwise
function M4()
{
    MACHINE.setStateSpindle(-1)
    return 1
}

// Spindle stop
function M5()
{
    MACHINE.setStateSpindle(0)
    return 1
}

// End of program: a note in the message list (code 1 does not pause the machine)
function M30()
{
    MACHINE.sendMessage(MACHINE, "M30 Program finished.", 1)
}

function ON()
{
}

function OFF()
{
}

function RESET()
{
    M5()
}

// Starts the current program from a button
function startCurGProgram()
{
    if (!MACHINE.isRunGProgram())
        MACHINE.runGProgram(0)
}

function initStartButton()
{
    TOOLBAR2.addButton("MYSTARTBUTTON", "startGProgram", "startCurGProgram()", "Start current GProgram")
    MYSTARTBUTTON.setIcon("play.png")
}

// Goes to the G28 point: Z first, then X and Y
function toG28()
{
    if (!MACHINE.isActiv() && !MACHINE.isRunGProgram()) {
        MACHINE.runGCode("G91 G28 Z0")
        MACHINE.runGCode("G91 G28 X0 Y0")
        MACHINE.runGCode("G90")
    }
}

function initG28Button()
{
    TOOLBAR2.addButton("G28BUTTON", "G28", "toG28()")
}

function init()
{
    // The machine builder's own include files (script/include) and pages
    // (qml) are not part of the program: switch on those that are there.
    //SCRIPT.includeFile("/include/ZqProbe.js")
    //SCRIPT.includeFile("/include/ZqTablet.js")
    //SCRIPT.includeFile("/include/ZqTool.js")
    //VESKAR.addTabQML("zqprobe/ZqProbe.qml")
    //initStartButton()
    //initG28Button()
}
