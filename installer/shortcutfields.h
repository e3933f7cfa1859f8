// The fields of a shortcut, given to a shell link object (IShellLinkW, or the
// tests' stand-in) in the order it is given them.
#pragma once

#include <initializer_list>

#include "system.h"

// False at the first field the object refuses (a failed HRESULT), and before
// any when a field lost its text for want of memory: a link missing one of its
// fields must not be saved. `text` gives a field's text as the object takes it.
template <typename Link, typename Text>
bool SetShortcutFields(Link& link, const ShortcutSpec& spec, Text text) {
    for (const WideText* field :
         {&spec.target, &spec.workingFolder, &spec.linkFile, &spec.description, &spec.arguments})
        if (field->failed()) return false;
    return link.SetPath(text(spec.target)) >= 0 && link.SetWorkingDirectory(text(spec.workingFolder)) >= 0 &&
           link.SetDescription(text(spec.description)) >= 0 && link.SetArguments(text(spec.arguments)) >= 0 &&
           link.SetHotkey(spec.hotkey) >= 0 && link.SetShowCmd(spec.showCommand) >= 0;
}
