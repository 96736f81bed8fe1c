// The vehicle physics' queries of the world: ground contact, strut caches and wheel surfaces.
#pragma once
#include <cstdint>

struct GSSTRUT;

// Looks between a strut's top and end (model units) for the ground; non-zero on contact.
int CarGroundQuery(const float end[4], const float top[4], float contact[3], float normal[4], float surfaceVelocity[4],
                   float* compression);
// Copy a strut's four user words into the terrain query's cache and back.
void CarStrutBefore(uint32_t* userWords);
void CarStrutAfter(uint32_t* userWords);
// Friction scale and rolling drag under a wheel: 1.0 and 0 when no terrain kind answers.
void CarSurfaceFriction(const float position[4], float* friction, float* drag, GSSTRUT* strut);
// Bump rate and size under a wheel: 0 and 0 when none.
void CarSurfaceBumps(const float position[4], float* rate, float* size, GSSTRUT* strut);
// The environment collision-box loader of ".env" layers; the parser's token is the box name.
struct PARSER;
int LoadEnvColBox(PARSER* parser);
// The nearest hit of a segment on another car than the one being stepped (normal made
// horizontal, that car's velocity); 1 on a hit. The distance starts at 3.4028235e38.
struct VEC3;
int CarsSegmentHit(const VEC3* start, const VEC3* end, VEC3* hit, VEC3* normal, VEC3* velocity, float* distance);
