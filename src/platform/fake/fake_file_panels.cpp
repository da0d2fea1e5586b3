/*
 * Queues each panel's answer callback and lets the test answer them oldest first.
 */
#include "platform/fake/shell_fakes.h"

namespace vantile::platform::fake {

void FakeFilePanels::run(QWidget* parent, const PanelRequest& request, PanelAnswer answer)
{
    requests.push_back(request);
    parents.push_back(parent);
    pending_.push_back(std::move(answer));
}

bool FakeFilePanels::answer(const std::optional<std::filesystem::path>& path)
{
    if (pending_.empty())
        return false;
    // The callback may open the next panel.
    PanelAnswer first = std::move(pending_.front());
    // Taken out before calling, so a panel the callback opens lands at the back of the queue.
    pending_.erase(pending_.begin());
    if (first)
        first(path);
    return true;
}

} // namespace vantile::platform::fake
