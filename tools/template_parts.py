"""Small pieces shared by the template generators: rounding for readable files, a mesh renderer and
the common colours."""

DARK_OLIVE = [0.25, 0.28, 0.17, 1]
RUBBER = [0.12, 0.12, 0.12, 1]
STEEL = [0.35, 0.35, 0.33, 1]


def r(v):
    """Rounds for readable files."""
    if isinstance(v, float):
        v = round(v, 4)
        return int(v) if v == int(v) else v
    if isinstance(v, list):
        return [r(x) for x in v]
    return v


def mesh(kind, size, color, center=None, texture=None, texture_scale=None):
    m = {"type": "MeshRenderer", "Mesh": kind, "Size": r(size), "Color": color}
    if center is not None:
        m["Center"] = r(center)
    if texture:
        m["Texture"] = texture
        if texture_scale:
            m["Texture_Scale"] = texture_scale
    return m
