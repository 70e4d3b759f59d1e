// The entry prompt of each record field, by field number 1 to 7: the add task
// asks for every field with it, the field editor for the field it retypes.
#ifndef DEMO_ENTRY_PROMPTS_H_
#define DEMO_ENTRY_PROMPTS_H_

#include "add_texts.h"
#include "program_storage.h"

namespace custmenu {

inline constexpr Text kEntryPrompts[kFieldCount] = {
    kEntryCustomerCode, kEntryCustomerName, kEntryFurigana, kEntryPostalCode,
    kEntryAddress1,     kEntryAddress2,     kEntryBirthDate};

// ShowPrompt the field's entry prompt, then AcceptText into the field.
void EnterField(int number);

}  // namespace custmenu

#endif  // DEMO_ENTRY_PROMPTS_H_
