// Keys of push buttons beyond what the toolkit gives them.
#pragma once

class QPushButton;

namespace quorvel {

// Enter and Return click `button` while it has the focus, as Space does. The toolkit
// gives them to default and auto-default buttons only, and no button of ours is one.
void ClickOnEnter(QPushButton* button);

} // namespace quorvel
