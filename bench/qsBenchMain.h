#pragma once

// The main() of the benchmark programs runs these after the last benchmark, before it
// returns: what must end while the libraries' own globals still live (the application of a
// program that shows widgets) ends here rather than among the exit handlers, whose order
// puts it after globals it still uses. The last one registered runs first.
void AtBenchEnd(void (*End)());
void RunBenchEnd();
