#pragma once

// Payload of a synchronous output task (M62 to M65).
struct ZqElementM6X
{
    enum execTypeTaskM6X { execTaskI = 0, execTaskJ = 1, execTaskK = 2, execTaskNone = 3 };
    enum typeIOM6X { typeDigitalOut = 0, typeAnalogOut = 1, typeSpindle = 2 };

    execTypeTaskM6X execType = execTaskNone;
    double taskValue = 0;
    unsigned char index = 0;
    typeIOM6X typeIO = typeDigitalOut;
    float value = 0;
};
