// Скрипт станка: M-коды и события станка.
// Функции, которых здесь нет, выполняются по умолчанию.

var iM = 5
var posSetTool = {X: 0, Y: 0, Z: 0}   // точка измерения инструмента
var posChTool = {X: 0, Y: 0, Z: 0}    // точка смены инструмента

// Пауза в миллисекундах (таймер 10)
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

// Смена инструмента
function M6()
{
}

function M7()
{
    //MACHINE.setOutput(2, 1) // включить воздух
}

function M8()
{
    //MACHINE.setOutput(3, 1) // включить охлаждение
}

function M9()
{
    //MACHINE.setOutput(2, 0) // выключить воздух
    //MACHINE.setOutput(3, 0) // выключить охлаждение
}

// Шпиндель по часовой стрелке
function M3()
{
    MACHINE.setStateSpindle(1)
    return 1
}

// Шпиндель против часовой стрелки
function M4()
{
    MACHINE.setStateSpindle(-1)
    return 1
}

// Остановить шпиндель
function M5()
{
    MACHINE.setStateSpindle(0)
    return 1
}

// Конец программы
function M30()
{
    MACHINE.sendMessage(MACHINE, "M30 Программа завершена.", 0)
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

// Запуск текущей программы с кнопки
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

// Отъезд в точку G28: сначала Z, потом X и Y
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
    SCRIPT.includeFile("/include/ZqProbe.js")
    SCRIPT.includeFile("/include/ZqTablet.js")
    SCRIPT.includeFile("/include/ZqTool.js")
    VESKAR.addTabQML("zqprobe/ZqProbe.qml")
    //initStartButton()
    //initG28Button()
}
