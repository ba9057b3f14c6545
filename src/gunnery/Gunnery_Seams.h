#pragma once
// The shell generator's muzzle speeds as the turret and the gun read them.

namespace Morvane::Drokka {

/// The shell generator's published shell type and muzzle speeds. The turret and the gun read them
/// each time they solve a shot.
struct Shell_Speed {
    int Bullet_Type = 0;           // 0 armour-piercing, 1 high-explosive.
    float Bullet_Force = 250.0f;   // Muzzle speed of an armour-piercing shell. [Units: m/s]
    float Bullet_Force_HE = 250.0f; // Muzzle speed of a high-explosive shell. [Units: m/s]

    /// The muzzle speed of the current shell type; 0 for a type that has none.
    float muzzleSpeed() const {
        if (Bullet_Type == 0) return Bullet_Force;
        if (Bullet_Type == 1) return Bullet_Force_HE;
        return 0.0f;
    }
};

class Bullet_Generator_CS;

/// The speeds of `generator` as they stand, copied into `scratch`; without a generator, `fallback`
/// (speeds handed in by tests, or none).
const Shell_Speed* readShellSpeed(const Bullet_Generator_CS* generator, Shell_Speed& scratch, const Shell_Speed* fallback);

} // namespace Morvane::Drokka
