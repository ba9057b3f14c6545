// The tank message bus: deliveries, arguments, nesting and required receivers.

#include "support/HeadlessFixture.h"

#include "platform/core/Component.h"

using namespace platform;

namespace {

// Records what each delivery hands it, so the tests read the effect of a send from its fields. The
// starting -1 and null mean nothing has arrived, which is how a skipped listener is told apart
// from one that was reached.
class Listener : public Component {
public:
    int received = 0;
    int lastInt = -1;
    float lastFloat = -1;
    Component* lastComponent = nullptr;

    // Messages find their handler by these strings, so a name used in a send must match one given
    // here exactly.
    static void describe(TypeInfo<Listener>& t) {
        t.handler("Set_Input_Type", &Listener::Set_Input_Type);
        t.handler("Set_Delete_Count", &Listener::Set_Delete_Count);
        t.handler("Get_Drive_Control", &Listener::Get_Drive_Control);
        t.handler("Relay", &Listener::Relay);
        t.handler("Remove_Me", &Listener::Remove_Me);
    }
    void Set_Input_Type(int type) {
        ++received;
        lastInt = type;
    }
    void Set_Delete_Count(float count) {
        ++received;
        lastFloat = count;
    }
    // The parameter is narrower than the Component pointer the tests pass, so whether it is
    // delivered depends on the object's real type.
    void Get_Drive_Control(Listener* sender) { lastComponent = sender; }
    void Relay() {
        // The inner send completes before the outer one goes on.
        scene().broadcastMessage(gameObject(), "Set_Input_Type", 7);
    }
    void Remove_Me() { scene().remove(*this); }
};
TANKS_REGISTER_COMPONENT(Listener)

class Other : public Component {};

class MessageBus : public testing_support::HeadlessFixture {
protected:
    // Builds the chain Root, Child, Grandchild with one listener on each, so index 0, 1 and 2 in
    // listeners follow the depth.
    void SetUp() override {
        root = &scene().createObject("Root");
        child = &scene().createObject("Child", root);
        grandchild = &scene().createObject("Grandchild", child);
        for (GameObject* o : {root, child, grandchild}) listeners.push_back(o->addComponent<Listener>());
    }
    GameObject *root, *child, *grandchild;
    std::vector<Listener*> listeners;
};

// The returned number counts deliveries: a send stays on Child and gives 1, while a broadcast
// covers Root itself and everything below it and gives 3.
TEST_F(MessageBus, ObjectAndTreeDeliveries) {
    EXPECT_EQ(scene().sendMessage(*child, "Set_Input_Type", 3), 1);
    EXPECT_EQ(listeners[1]->lastInt, 3);
    EXPECT_EQ(listeners[2]->lastInt, -1);
    EXPECT_EQ(scene().broadcastMessage(*root, "Set_Input_Type", 4), 3);
    for (auto* l : listeners) EXPECT_EQ(l->lastInt, 4);
}

TEST_F(MessageBus, DisabledComponentsReceiveAndInactiveObjectsDoNot) {
    listeners[1]->setEnabled(false);
    // Of three listeners only the one on the inactive Grandchild drops out, leaving 2; the
    // disabled one on Child still gets the 5.
    grandchild->setActive(false);
    EXPECT_EQ(scene().broadcastMessage(*root, "Set_Input_Type", 5), 2);
    EXPECT_EQ(listeners[1]->lastInt, 5);
    EXPECT_EQ(listeners[2]->lastInt, -1);
}

TEST_F(MessageBus, ArgumentsConvertOrAreRefusedWithAnError) {
    scene().sendMessage(*root, "Set_Delete_Count", 2); // an int fits a float parameter
    EXPECT_EQ(listeners[0]->lastFloat, 2.0f);
    Component* sender = listeners[2];
    scene().broadcastMessage(*root, "Get_Drive_Control", sender);
    EXPECT_EQ(listeners[0]->lastComponent, sender);
    Other* wrong = root->addComponent<Other>();
    EXPECT_EQ(scene().sendMessage(*root, "Get_Drive_Control", static_cast<Component*>(wrong)), 0);
    EXPECT_TRUE(logs.contains(LogLevel::Error, "cannot take"));
}

TEST_F(MessageBus, NestedSendsAndRemovalDuringDelivery) {
    scene().sendMessage(*child, "Relay");
    EXPECT_EQ(listeners[1]->lastInt, 7);
    EXPECT_EQ(listeners[2]->lastInt, 7);
    // A component removing itself on a message still answers later deliveries of that frame.
    scene().broadcastMessage(*root, "Remove_Me");
    // Removal takes hold only once a frame has passed, so all 3 still answer here and none do
    // after frames(1).
    EXPECT_EQ(scene().broadcastMessage(*root, "Set_Input_Type", 9), 3);
    frames(1);
    EXPECT_EQ(scene().broadcastMessage(*root, "Set_Input_Type", 9), 0);
}

TEST_F(MessageBus, ARequiredReceiverThatIsMissingIsAnError) {
    GameObject& lone = scene().createObject("Effect");
    // The last argument marks the receiver as required. Both sends return 0, but only this one
    // logs, which the error count of 1 confirms.
    EXPECT_EQ(scene().sendMessage(lone, "Set_Delete_Count", 3.0f, true), 0);
    EXPECT_TRUE(logs.contains(LogLevel::Error, "'Set_Delete_Count' sent to 'Effect' has no receiver"));
    EXPECT_EQ(scene().sendMessage(lone, "Set_Input_Type", 1), 0);
    EXPECT_EQ(logs.count(LogLevel::Error), 1) << "other messages need no receiver";
}

} // namespace
