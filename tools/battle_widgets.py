"""The battle's scripted-level screen pieces, shared by the Test Field (tools/make_test_field.py) and
the campaign's "Game Play" scene (tools/make_shell_scenes.py): the message line with its band, the
list of AI state texts, the template of the position markers, and the nested layer that holds them,
laid out for 720 lines and hidden with the rest of the screen layer by the Delete key.

Level events address the message as LAYER + "/Battle/Message", and an AI its state text as
LAYER + "/Battle/AI_States/State_<n>" (n from 1), where LAYER is the name of the screen layer.
"""

AMBER_MSG = [1, 0.86, 0.45, 1]
STATE_LINE = 19   # pixels per line of the state list


def widget(name, rect, *components, children=None):
    node = {"name": name, "components": [dict({"type": "RectTransform"}, **rect)] + list(components)}
    if children:
        node["children"] = children
    return node


def message_widgets(layer, anchor_y, width, font_size=26):
    """The centred message with a band behind it; anchor_y is the height of its centre, as a fraction of
    the screen from the bottom."""
    band = {"Anchor_Min": [0.5, anchor_y], "Anchor_Max": [0.5, anchor_y], "Size": [width, 50]}
    return [
        widget("Message_Band", band, {"type": "Panel", "Color": [0.02, 0.03, 0.02, 0.5], "Raycast_Target": False}),
        widget("Message", band, {"type": "Text", "Text": "", "Font_Size": font_size, "Alignment": 4},
               {"type": "UI_Text_Control_CS", "Back_Panel": layer + "/Battle/Message_Band"}),
    ]


def state_list(count, corner, pos):
    """A titled panel of `count` empty state lines, which the AIs bound to them fill in; corner is the
    anchor and pivot, (1, 1) the top right, (0, 1) the top left; pos its offset from that corner."""
    states = [widget("State_%d" % (i + 1), {"Anchor_Min": [0, 1], "Anchor_Max": [0, 1], "Pivot": [0, 1],
                                            "Anchored_Position": [10, -28 - STATE_LINE * i], "Size": [200, 18]},
                     {"type": "Text", "Text": "", "Font_Size": 14, "Color": [0.82, 0.88, 0.82, 1], "Alignment": 3},
                     {"type": "UI_AIState_Control_CS", "Color_Attack": [1, 0.32, 0.25, 1],
                      "Color_Lost": [1, 0.45, 1, 1], "Color_Dead": [0.5, 0.5, 0.5, 1]})
              for i in range(count)]
    return widget("AI_States", {"Anchor_Min": list(corner), "Anchor_Max": list(corner), "Pivot": list(corner),
                                "Anchored_Position": list(pos), "Size": [220, 30 + STATE_LINE * count]},
                  {"type": "Panel", "Color": [0.04, 0.06, 0.05, 0.62], "Raycast_Target": False},
                  children=[widget("Title", {"Anchor_Min": [0, 1], "Anchor_Max": [0, 1], "Pivot": [0, 1],
                                             "Anchored_Position": [10, -6], "Size": [200, 18]},
                                   {"type": "Text", "Text": "ENEMY TANKS", "Font_Size": 14, "Color": AMBER_MSG,
                                    "Alignment": 3})] + states)


def pos_marker(size=22, upper_offset=None):
    """Copied by every tank's identity into a marker of its own; upper_offset (pixels at 720 lines) is
    how far below the top edge the markers of tanks in view run."""
    marker = widget("Pos_Marker", {"Size": [size, size]},
                  {"type": "Image", "Texture": "textures/marker_arrow.png", "Raycast_Target": False, "enabled": False},
                  {"type": "UI_PosMarker_Control_CS", "Friend_Color": [0.35, 0.6, 1, 1],
                   "Hostile_Color": [1, 0.25, 0.2, 1], "Show_All": True})
    if upper_offset is not None:
        marker["components"][-1]["Upper_Offset"] = upper_offset
    return marker


def battle_layer(layer, widgets):
    """Gives the screen layer the battle's pieces on a layer of their own inside it, laid out for 720
    lines and scaled with the window; the Delete key hides and shows both."""
    layer["components"].append({"type": "UI_Canvas_Control_CS"})
    layer["children"].append({"name": "Battle", "components": [{"type": "Canvas", "Reference_Height": 720}],
                              "children": widgets})
    return layer
