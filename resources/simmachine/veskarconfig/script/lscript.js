// Logic script of the simulator's three-axis mill: the USB pendant. Its
// wheel jogs the axis its selector names, by the step its feed selector
// names for each detent; it includes nothing.

var pendantAxes = { 17: "X", 18: "Y", 19: "Z" }
var pendantSteps = { 13: 0.001, 14: 0.01, 15: 0.1, 16: 1, 26: 1, 27: 1 }

function changedWhellXHC(dist) {
    var axis = pendantAxes[XHC.getSelectorA()]
    var step = pendantSteps[XHC.getSelectorX()]
    if (axis === undefined || step === undefined || dist == 0)
        return
    MACHINE.goGDriveManual(axis, dist > 0 ? 1 : -1, Math.abs(dist) * step)
}
