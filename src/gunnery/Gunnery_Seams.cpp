/*
 * Refreshes the caller's `scratch` from the generator at every call, so a changed shell type
 * counts from the next read on.
 */
#include "gunnery/Gunnery_Seams.h"

#include "gunnery/Bullet_Generator_CS.h"

namespace Morvane::Drokka {

const Shell_Speed* readShellSpeed(const Bullet_Generator_CS* generator, Shell_Speed& scratch, const Shell_Speed* fallback) {
    if (!generator) return fallback;
    scratch = {generator->Bullet_Type, generator->Bullet_Force, generator->Bullet_Force_HE};
    return &scratch;
}

} // namespace Morvane::Drokka
