// Machine script of the simulator's three-axis mill: M-codes, machine events
// and the buttons of the script tool bars. M3, M4, M5, M2 and M30 keep their
// defaults; it includes nothing.
//
// Wiring of the machine: mist coolant on output 5, flood coolant on output
// 6, the touch probe and the tool setter both on the probe input (input 5).
// Places in machine coordinates (mm).

var MIST = 5
var FLOOD = 6

// Touch probe: searched from where the tip stands, straight down. The plate
// is what lies on the work when touching (0: the probe touches the work).
var probe = { search: 40, over: 5, feed: 300, plate: 0 }

// Tool setter at the back right corner. gauge: machine Z at which the
// spindle's gauge line would touch it; a tool's length is how far above
// that its tip touches.
var setter = { x: 390, y: 10, gauge: -190, top: -20, feed: 300 }

var watch = 0          // the interval that follows a probing run
var measuring = 0      // the tool whose length is being measured

function init() {
    buttonM3.setToolTip("Spindle on, clockwise (M3)")
    buttonM4.setToolTip("Spindle on, counter-clockwise (M4)")
    buttonM5.setToolTip("Spindle off (M5)")
    buttonM7.setToolTip("Mist coolant on (M7)")
    buttonM8.setToolTip("Flood coolant on (M8)")
    buttonM9.setToolTip("Coolant off (M9)")
    TOOLBARSC.addButton("PROBEZ", "Probe Z", "probeZ()",
                        "Touch the work with the probe straight down from here: its top becomes Z 0 of the active coordinate system")
    TOOLBARTOOLS.addButton("TOOLLENGTH", "Measure length", "measureTool()",
                           "Measure the length of the tool selected in the table (else the tool in the spindle) on the tool setter")
}

function M7() {
    SCRIPT.console("M7")
    MACHINE.setOutput(MIST, 1)
}

function M8() {
    SCRIPT.console("M8")
    MACHINE.setOutput(FLOOD, 1)
}

function M9() {
    SCRIPT.console("M9")
    MACHINE.setOutput(MIST, 0)
    MACHINE.setOutput(FLOOD, 0)
}

function RESET() {
    stopWatch()
    M5()
    M9()
}

function STOP() {
    SCRIPT.console("STOP")
    M5()
    M9()
}

// Manual tool change: the spindle stops and the operator puts the tool in.
// No stops the machine; the program does not go on with the wrong tool.
function M6() {
    var t = GCODE.getT()
    SCRIPT.console("M6 T" + t)
    if (t == GCODE.getCurTool())
        return
    M5()
    if (DIALOG.question("Tool change: put tool T" + t + " into the spindle.\n"
                        + "Yes when it is in, No to stop the program.") == 1) {
        GCODE.setCurTool(t)
        GCODE.setOffsetTool(t)
    } else {
        MACHINE.reset()
    }
}

function stopWatch() {
    if (watch != 0)
        SCRIPT.clearInterval(watch)
    watch = 0
}

// Runs the probe list and calls done() once the machine is at rest again
// with every request complete; a failed probing run was already told by the
// machine and ends the wait.
function runProbe(done) {
    MACHINE.runGProbe()
    stopWatch()
    watch = SCRIPT.setInterval(done + "()", 100)
}

function probingOver() {
    if (MACHINE.isRunGProbe() || MACHINE.isActiv())
        return false
    stopWatch()
    return true
}

function probeZ() {
    if (MACHINE.isActiv())
        return
    var x = MACHINE.getCurPosition("X")
    var y = MACHINE.getCurPosition("Y")
    var z = MACHINE.getCurPosition("Z")
    MACHINE.clearGProbe()
    MACHINE.setF1GProbe(probe.feed)
    MACHINE.addGProbeZ(x, y, z - probe.search, probe.search, probe.over)
    runProbe("probeZDone")
}

function probeZDone() {
    if (!probingOver() || !MACHINE.isCompleteGProbe(0))
        return
    var touched = MACHINE.getGProbe(0, "Z")
    MACHINE.setCurPositionSC("Z", MACHINE.getCurPosition("Z") - touched + probe.plate)
    SCRIPT.console("Probe Z: touched at machine Z " + touched.toFixed(3))
}

// Up to the top, over the setter, down onto it; back up at the end.
function measureTool() {
    if (MACHINE.isActiv())
        return
    if (!MACHINE.isTruPositionGDrives()) {
        DIALOG.message("Home the machine before measuring a tool.")
        return
    }
    measuring = TOOLBARTOOLS.selectTool()
    if (measuring < 1)
        measuring = GCODE.getCurTool()
    if (measuring < 1) {
        DIALOG.message("Select the tool to measure in the table.")
        return
    }
    MACHINE.runGCode("G53 G0 Z0\nG53 G0 X" + setter.x + " Y" + setter.y)
    stopWatch()
    watch = SCRIPT.setInterval("measureToolAtSetter()", 100)
}

function measureToolAtSetter() {
    if (MACHINE.isActiv())
        return
    stopWatch()
    MACHINE.clearGProbe()
    MACHINE.setF1GProbe(setter.feed)
    MACHINE.addGProbeZ(setter.x, setter.y, setter.gauge, setter.top - setter.gauge, 5)
    runProbe("measureToolDone")
}

function measureToolDone() {
    if (!probingOver() || !MACHINE.isCompleteGProbe(0))
        return
    var length = MACHINE.getGProbe(0, "Z") - setter.gauge
    GCODE.setHTool(measuring, length)
    SCRIPT.console("Tool T" + measuring + ": length " + length.toFixed(3))
    MACHINE.runGCode("G53 G0 Z0")
}
