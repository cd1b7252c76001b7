#pragma once

// Prints every frame the channel sends and every chunk it receives as one line of hex
// with a timestamp, like a line analyser.
bool EnableTrace();
