// Logic script of the simulator's three-axis mill: background logic on the
// controller's inputs and outputs. The simulated machine needs none, and it
// includes nothing.
