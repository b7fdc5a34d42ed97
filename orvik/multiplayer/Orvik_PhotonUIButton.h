#pragma once
// A lobby widget bound to one of the lobby manager's operations: a click of the button on its
// object, or Enter in the input field on its object, calls that operation on the live manager.
// The chat operation sends the text of `chatInput`.
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
class InputField;
}

class Orvik_PhotonUIButton : public Orvik_Core {
public:
    enum class Operation : int32_t { Connect = 0, CreateRoom = 1, ExitRoom = 2, ExitLobby = 3, Chat = 4 };

    std::string_view typeName() const override { return "Orvik_PhotonUIButton"; }

    Operation operation = Operation::Connect;
    engine::Ref<engine::InputField> chatInput; ///< the chat's text field (Chat)

    /// Calls the operation on the live lobby manager; nothing without one.
    void Invoke();

    static void Describe(engine::Fields<Orvik_PhotonUIButton>& f);

protected:
    void OnCreate() override;
};

/// Stacks the active children of its object top-down in rows `spacing` canvas units apart, each
/// as wide as the object: the lobby's room entries and chat lines.
class Orvik_PhotonUIList : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "Orvik_PhotonUIList"; }
    float spacing = 34; ///< canvas units from one row's top to the next

    static void Describe(engine::Fields<Orvik_PhotonUIList>& f);

protected:
    void OnLateUpdate() override;
};
