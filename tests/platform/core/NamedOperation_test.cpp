// Named operations called through a type's description, and the answer of one that returns a bool.

#include "support/HeadlessFixture.h"

#include "platform/core/Component.h"

using namespace platform;

namespace {

class Gate : public Component {
public:
    int calls = 0;
    static void describe(TypeInfo<Gate>& t) {
        t.method("Open", &Gate::open);
        t.method("Toggle", &Gate::toggle);
        t.method("Poke", &Gate::poke);
    }
    bool open(float seconds) {
        ++calls;
        return seconds > 1.0f;
    }
    bool toggle() {
        ++calls;
        return true;
    }
    void poke() { ++calls; }
};
TANKS_REGISTER_COMPONENT(Gate)

using NamedOperation = testing_support::HeadlessFixture;

TEST_F(NamedOperation, ABoolOperationHandsBackItsAnswer) {
    Gate& gate = *scene().createObject("Gate").addComponent<Gate>();
    struct Case {
        const char* op;
        MessageArg arg;
        bool runs, answer;
        int calls;
    } cases[] = {
        {"Open", MessageArg(2.0f), true, true, 1},
        {"Open", MessageArg(0.5f), true, false, 1},
        {"Open", MessageArg(3), true, true, 1},        // an int converts to the float parameter
        {"Open", MessageArg(nullptr), false, false, 0}, // an argument that does not fit runs nothing
        {"Toggle", MessageArg(), true, true, 1},
        {"Poke", MessageArg(), false, false, 0},       // no answer to give: not run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        gate.calls = 0;
        bool answer = !c.answer;
        const MemberInfo* m = gate.type().method(c.op);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->invoker->callForBool(gate, c.arg, answer), c.runs);
        if (c.runs) {
            EXPECT_EQ(answer, c.answer);
        }
        EXPECT_EQ(gate.calls, c.calls);
    }
}

} // namespace
