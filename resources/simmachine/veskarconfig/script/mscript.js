// Machine script of the simulator's three-axis mill: M-codes and machine
// events. Functions not defined here run their defaults.

// Wait in milliseconds (timer 10)
function DELAY(ms)
{
    TIMER.restart(10)
    while (TIMER.getCount(10) < ms)
        SCRIPT.process()
}

// Tool change: the new tool's number and offsets
function M6()
{
    GCODE.setCurTool(GCODE.getT())
    GCODE.setOffsetTool(GCODE.getT())
}

// Spindle clockwise, counter-clockwise, off
function M3()
{
    MACHINE.setStateSpindle(1)
    return 1
}

function M4()
{
    MACHINE.setStateSpindle(-1)
    return 1
}

function M5()
{
    MACHINE.setStateSpindle(0)
    return 1
}

// Air and coolant: the simulated machine has neither
function M7()
{
}

function M8()
{
}

function M9()
{
}

function RESET()
{
    M5()
}
