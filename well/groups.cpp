// Action groups: pending clears and swaps, advanced once per tick and freed when they complete.
#include <cstdlib>

#include "shell/shell.h"
#include "steps.h"

// Puts the group at the head of the list, still without members. A swap needs its cell added
// before the next group_pass, because slide_swap reads the first member unchecked.
ActionGroup *new_group(ActionGroup **list, uint8_t kind) {
    ActionGroup *group = static_cast<ActionGroup *>(malloc(sizeof(ActionGroup)));
    if (!group) fatal_error("StackSwap ran out of memory for a clear or a swap.");
    group->members = nullptr;
    // A clear completes on its 60th pass, when 120 has dropped to 0; a swap goes from 1 to -1 and
    // acts on its first.
    group->timer = kind == CLEAR_GROUP ? CLEAR_TIMER : SWAP_TIMER;
    group->kind = kind;
    group->next = *list;
    *list = group;
    return group;
}

GroupCell *add_group_cell(ActionGroup *group, int8_t row, int8_t col) {
    GroupCell *member = static_cast<GroupCell *>(malloc(sizeof(GroupCell)));
    if (!member) fatal_error("StackSwap ran out of memory for a clear or a swap.");
    member->row = row;
    member->col = col;
    member->next = group->members;
    group->members = member;
    return member;
}

static void free_group(ActionGroup *group) {
    while (GroupCell *member = group->members) {
        group->members = member->next;
        free(member);
    }
    free(group);
}

void free_groups(ActionGroup **list) {
    while (ActionGroup *group = *list) {
        *list = group->next;
        free_group(group);
    }
}

// Empties the cleared cells; true, since a clear acts only once.
static bool finish_clear(Player *player, const ActionGroup *group) {
    for (const GroupCell *m = group->members; m; m = m->next) {
        Cell &cell = player->cells[m->row][m->col];
        // Both resets matter: gravity takes a cell as a gap only when it is colourless and IDLE.
        cell.colour = 0;
        cell.state = IDLE;
    }
    return true;
}

// Slides the two blocks towards each other; true once they have traded places.
static bool slide_swap(Player *player, ActionGroup *group) {
    // The one member names the left cell; the cursor stops at column 4, so the right one exists.
    Cell &left = player->cells[group->members->row][group->members->col];
    Cell &right = player->cells[group->members->row][group->members->col + 1];
    left.slide_offset += SLIDE_STEP;
    right.slide_offset -= SLIDE_STEP;
    // Rearmed so that the next pass brings it below zero again and the slide moves every tick.
    group->timer = SWAP_TIMER;
    // Offsets run 8, 16, 24, 32, so the fourth pass reaches the threshold of 30 and trades the
    // colours.
    if (left.slide_offset < CELL_SIZE - 2) return false;
    uint8_t colour = left.colour;
    left.colour = right.colour;
    right.colour = colour;
    left.state = right.state = IDLE;
    left.slide_offset = right.slide_offset = 0;
    return true;
}

void group_pass(Player *player) {
    // Holds the address of the pointer leading to the current group, so the head and later groups
    // unlink alike; after a removal it already leads to the next one.
    ActionGroup **link = &player->groups;
    while (ActionGroup *group = *link) {
        group->timer -= GROUP_TIMER_STEP;
        bool complete = false;
        if (group->timer <= 0) {
            complete = group->kind == CLEAR_GROUP ? finish_clear(player, group)
                                                  : slide_swap(player, group);
        }
        if (complete) {
            *link = group->next;
            free_group(group);
        } else {
            link = &group->next;
        }
    }
}
