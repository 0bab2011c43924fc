
// ---- The sanitizer runs' operator (scripts/sanitize.sh appends this to the
// machine script after a line `var JOB = {...}`): once the machine is on it
// homes, fills the tables, loads the job and runs it JOB.rounds times in
// four ways: whole with feed overrides, paused and resumed, stopped and
// continued, started at a line. Each step and its outcome go to
// JOB.report; "done" ends the list. The runner answers the boxes (the tool
// questions) and closes the window.

var drive = { steps: [], at: -1, began: 0, timer: 0, mark: 0, flag: false }

function driveTell(text) {
    FILE.write(JOB.report, new Date().toISOString() + " " + text + "\n")
    SCRIPT.console("drive: " + text)
}

function driveIdle() {
    return !MACHINE.isActiv() && !MACHINE.isRunGProgram()
}

function driveLine() {
    return MACHINE.getLastMovElementGProgram()
}

function driveEnded(name) {
    if (!driveIdle())
        return false
    // The last line run is the program's M30 when it ran to its end.
    var complete = driveLine() >= JOB.lastLine
    driveTell((complete ? "ok " : "FAIL ") + name + " ended at line " + driveLine()
              + (complete ? "" : ", before its end at line " + JOB.lastLine))
    return true
}

function driveSetup() {
    if (JOB.type == "turn") {
        GCODE.setDataTool(1, "Xo", 0)
        GCODE.setDataTool(1, "Zo", 0)
        GCODE.setDataTool(2, "Xo", 5)
        GCODE.setDataTool(2, "Zo", -10)
    } else if (JOB.type == "mill") {
        GCODE.setDataTool(1, "D", 6)
        GCODE.setDataTool(1, "H", 10)
        GCODE.setDataTool(2, "D", 4)
        GCODE.setDataTool(2, "H", 20)
    }
    for (var axis in JOB.zero)
        GCODE.setDataSC(1, axis, JOB.zero[axis])
    driveTell("tables " + GCODE.getSCGStr(1))
    if (!MACHINE.loadGProgram(JOB.program))
        driveTell("FAIL load " + JOB.program)
}

function driveRound(n) {
    var r = " (round " + n + ")"
    drive.steps.push({
        name: "whole run" + r,
        start: function () { drive.mark = 0; MACHINE.runGProgram(0) },
        tick: function () {
            // Overrides while it runs: faster, slower, back.
            var percent = [100, 150, 60, 100][Math.min(3, Math.floor(driveLine() / JOB.overrideEvery))]
            if (percent != drive.mark) {
                drive.mark = percent
                MACHINE.setPercentF(percent)
            }
        },
        done: function () { return driveEnded("whole run" + r) }
    })
    drive.steps.push({
        name: "pause and resume" + r,
        start: function () { drive.flag = false; drive.mark = 0; MACHINE.runGProgram(0) },
        tick: function () {
            if (!drive.flag && driveLine() >= JOB.pauseLine) {
                drive.flag = true
                MACHINE.setPause(true)
                drive.mark = Date.now()
                driveTell("paused at line " + driveLine())
            } else if (drive.flag && drive.mark > 0 && Date.now() - drive.mark > 2000 && MACHINE.isPause()) {
                drive.mark = 0
                driveTell("resumed")
                MACHINE.startMov()
            }
        },
        done: function () { return drive.flag && driveEnded("pause and resume" + r) }
    })
    drive.steps.push({
        name: "stop" + r,
        start: function () { drive.flag = false; MACHINE.runGProgram(0) },
        tick: function () {
            if (!drive.flag && driveLine() >= JOB.stopLine) {
                drive.flag = true
                driveTell("stop at line " + driveLine())
                MACHINE.stopMov()
            }
        },
        done: function () {
            if (!drive.flag || !driveIdle())
                return false
            driveTell("ok stop" + r + ": stopped at line " + driveLine())
            return true
        }
    })
    drive.steps.push({
        name: "continue" + r,
        start: function () {
            var line = driveLine()
            driveTell("continue at line " + line)
            if (!MACHINE.runGProgram(line))
                driveTell("FAIL continue" + r + ": refused")
        },
        done: function () { return driveEnded("continue" + r) }
    })
    drive.steps.push({
        name: "start at line " + JOB.startAt + r,
        start: function () {
            if (!MACHINE.runGProgram(JOB.startAt))
                driveTell("FAIL start at" + r + ": refused")
        },
        done: function () { return driveEnded("start at line " + JOB.startAt + r) }
    })
}

function driveSteps() {
    drive.steps.push({
        name: "homing",
        start: function () { MACHINE.goDrivesFind() },
        done: function () {
            if (MACHINE.isActiv())
                return false
            driveTell((MACHINE.isTruPositionGDrives() ? "ok" : "FAIL") + " homing")
            return true
        }
    })
    drive.steps.push({
        name: "tables and program",
        start: driveSetup,
        done: function () { return MACHINE.getElementCountGProgram() > 0 }
    })
    for (var n = 1; n <= JOB.rounds; ++n)
        driveRound(n)
}

// Each tick asks for the next when it ends: ticks do not pile up in the
// engine's queue while a box holds it.
function driveTick() {
    driveStep()
    if (drive.timer >= 0)
        drive.timer = SCRIPT.setTimeout("driveTick()", 250)
}

function driveStep() {
    var now = Date.now()
    if (drive.at >= 0 && drive.at < drive.steps.length) {
        var step = drive.steps[drive.at]
        if (step.tick)
            step.tick()
        if (!step.done()) {
            if (now - drive.began < JOB.stepLimitS * 1000)
                return
            driveTell("FAIL " + step.name + ": not over after " + JOB.stepLimitS + " s, line " + driveLine())
            drive.timer = -1
            driveTell("done")
            return
        }
    }
    // A step begins with the machine at rest.
    if (!driveIdle())
        return
    ++drive.at
    if (drive.at >= drive.steps.length) {
        drive.timer = -1
        driveTell("done")
        return
    }
    driveTell("step " + drive.steps[drive.at].name)
    drive.began = now
    drive.steps[drive.at].start()
}

function ON() {
    driveTell("on")
    if (drive.timer != 0)
        return
    driveSteps()
    driveTick()
}
