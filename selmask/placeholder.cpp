// placeholder until the program's modules land
