#pragma once

#include "ui/layout.h"
#include "ui/types.h"

#include <map>
#include <stdexcept>
#include <string>
#include <variant>

namespace ui {

// A handler a form publishes by name, of one of the kinds a layout can name.
using Method = std::variant<NotifyEvent, MouseEvent, CloseEvent>;
using Methods = std::map<std::string, Method>;

// The handler of this kind that a layout entry names; an empty one where it names none. A name
// missing from methods, or naming a handler of another kind, is a fault of the program.
template <class Event>
Event LookupHandler(const Methods& methods, const char* name, const std::string& owner) {
    if (!name)
        return {};
    auto it = methods.find(name);
    if (it == methods.end() || !std::holds_alternative<Event>(it->second))
        throw std::logic_error(owner + ": no handler " + name + " of the right kind");
    return std::get<Event>(it->second);
}

// Everything a form's layout makes: a painted control, a windowed control or a timer. Each
// kind takes the handlers its layout entry names itself, so a form knows none of them.
class TComponent : public TObject {
public:
    // Takes from the form's published methods the handlers the layout entry names; a kind with
    // no event takes none.
    virtual void BindHandlers(const ControlLayout&, const Methods&) {}
};

} // namespace ui
