// Volume labels: created, renamed or deleted through extended FCBs.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- volume_label.cpp ---------------------------------------------------------
// One extended FCB with the volume-label attribute, as DOS lays it out.
#pragma pack(push, 1)
struct LabelFcb {
  uint8_t extended;     // 0xFF
  uint8_t reserved[5];
  uint8_t attribute;    // 0x08
  uint8_t drive;        // 1 = A:
  char name[11];        // blank padded
  uint8_t after_name;   // 0 before create and delete
  uint8_t zero_20[4];
  char new_name[11];    // for the rename
  uint8_t zero_35[9];
};
#pragma pack(pop)
static_assert(sizeof(LabelFcb) == 44);
static_assert(offsetof(LabelFcb, attribute) == 6);
static_assert(offsetof(LabelFcb, drive) == 7);
static_assert(offsetof(LabelFcb, name) == 8);
static_assert(offsetof(LabelFcb, after_name) == 19);
static_assert(offsetof(LabelFcb, new_name) == 24);

constexpr int LABEL_BYTES = 11;

// The DOS result byte: 0 done, 0xFF failed.
int label_create(int drive, const char* label);
int label_rename(int drive, const char* old_label, const char* new_label);
int label_delete(int drive, const char* label);
// command_line (the edited label) made a label and applied to the active
// pane's drive: 1 when a create, rename or delete was issued, 0 when
// nothing had to change.
int change_volume_label();
