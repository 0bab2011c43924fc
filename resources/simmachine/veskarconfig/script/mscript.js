// Machine script of the simulator's three-axis mill: M-codes and machine
// events. It defines nothing of its own: every function runs its default
// (M3, M4 and M5 switch the spindle, M6 takes the programmed tool, RESET
// stops the spindle) and it includes nothing.
