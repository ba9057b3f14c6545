#pragma once
// Values that the turret and the gun read from components that are built elsewhere: the shell
// generator's muzzle speeds and the AI driver's aiming facts.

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

/// The AI driver's facts that the turret and the gun read.
struct AI_Aim {
    float Fire_Angle = 180.0f;      // Open-fire angle of the AI's gunner. [Units: degrees]
    float AI_Upper_Offset = 1.5f;   // Aim scatter above the target's position. [Units: m]
    float AI_Lower_Offset = 0.3f;   // Aim scatter below it. [Units: m]
    float Target_Distance = 0.0f;   // Distance to the locked target. [Units: m]
};

} // namespace Morvane::Drokka
