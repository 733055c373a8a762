import { QUICK_LINKS, type QuickLink } from './quick_links';
import { ACTION_LOOK, actionClassName, badgeText, type ScreenModel } from './state';

export interface ViewHandlers {
  onAction(): void;
  onQuickLink(link: QuickLink): void;
  onMinimize(): void;
  onClose(): void;
}

export interface View {
  update(model: ScreenModel): void;
  destroy(): void;
}

function el<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function button(className: string, text: string, onClick: () => void): HTMLButtonElement {
  const b = el('button', className, text);
  b.type = 'button';
  b.addEventListener('click', onClick);
  return b;
}

// Builds the screen once and then updates it in place, so hover and the fill's
// width transition survive every redraw.
export function mountView(root: HTMLElement, handlers: ViewHandlers): View {
  const patcher = el('div', 'patcher');

  const hero = el('div', 'hero');
  const titlebar = el('div', 'titlebar');
  const minimize = button('tb-btn tb-minimize', '\u2500', handlers.onMinimize);
  minimize.title = 'Minimizar';
  const close = button('tb-btn tb-close', '\u2715', handlers.onClose);
  close.title = 'Fechar';
  titlebar.append(minimize, close);
  const logo = el('div', 'hero-logo');
  logo.append(el('div', 'hero-title', 'Vandel'), el('div', 'hero-sub', 'Ragnarok Online'));
  const badge = el('div', 'hero-version');
  hero.append(el('div', 'hero-overlay'), titlebar, logo);

  const panel = el('div', 'panel');
  const links = el('div', 'quick-links');
  for (const link of QUICK_LINKS) {
    const item = button('ql-item', '', () => handlers.onQuickLink(link));
    const icon = el('div', 'ql-icon', link.icon);
    icon.style.background = link.color;
    const text = el('div', 'ql-text');
    text.append(el('div', 'ql-label', link.label), el('div', 'ql-sub', link.sub));
    item.append(icon, text);
    links.append(item);
  }
  const action = button('action-btn', '', handlers.onAction);
  panel.append(links, action);

  const statusbar = el('div', 'statusbar');
  const track = el('div', 'statusbar-track');
  const fill = el('div', 'statusbar-fill');
  track.append(fill);
  const statusText = el('div', 'statusbar-text');
  statusbar.append(el('div', 'statusbar-label', 'Status:'), track, statusText);

  patcher.append(hero, panel, statusbar);
  root.replaceChildren(patcher);

  return {
    update(model) {
      const look = ACTION_LOOK[model.screenState];
      action.className = actionClassName(model.screenState);
      action.textContent = look.label;
      action.disabled = !look.enabled;

      const version = badgeText(model.lastStatus);
      if (version === null) {
        badge.remove();
      } else {
        badge.textContent = version;
        if (!badge.isConnected) hero.append(badge);
      }

      fill.style.width = `${model.progressPercent}%`;
      statusText.textContent = model.statusText;
    },
    destroy() {
      root.replaceChildren();
    },
  };
}
