// StackSwap: start-up, then title, menu and matches until the player leaves, then title and save.
#include "present/present.h"
#include "scores/scores.h"
#include "shell/shell.h"
#include "shell/startup.h"
#include "title/title.h"
#include "well/well.h"

int main() {
    start_up();

    load_scores();
    // From here on a fatal exit saves the table first, so no entered name is lost.
    before_fatal_exit = save_scores;
    cut_chain_images();
    run_title_effect();
    while (!close_requested && menu_and_match()) {
    }
    run_title_effect();

    save_scores_or_give_up();
    return 0;
}
END_OF_MAIN()
