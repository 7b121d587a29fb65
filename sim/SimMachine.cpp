// Simulated machine: plays the controllers on a virtual bus.
