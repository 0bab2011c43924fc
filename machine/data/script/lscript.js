// Скрипт логики: джойстик, пульт и фоновая логика.

function ON()
{
    init()
}

function init()
{
    SCRIPT.includeFile("/include/ZqJoystick.js")
}
