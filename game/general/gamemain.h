// The game's main: switches, initialisation, the front end and the race loop.
#pragma once

// Runs the game until it quits.
void GameMain(char** argv, int argc);
