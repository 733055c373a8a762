import { closeWindow, errorText, invoke, listen, minimizeWindow, openLink } from './bridge';
import type { QuickLink } from './quick_links';
import {
  ERROR_PREFIX,
  TEXT_CHECKING,
  TEXT_READY,
  afterCheck,
  initialModel,
  type ProgressPayload,
  type ScreenModel,
  type UpdateStatus,
} from './state';
import { mountView, type View } from './view';

export interface Screen {
  destroy(): void;
}

export function mountScreen(root: HTMLElement): Screen {
  let model = initialModel();
  let destroyed = false;
  let unlisten: (() => void) | null = null;

  const set = (change: Partial<ScreenModel>) => {
    model = { ...model, ...change };
    view.update(model);
  };

  const fail = (prefix: string, reason: unknown) => {
    set({ screenState: 'error', statusText: prefix + errorText(reason) });
  };

  async function check(): Promise<void> {
    set({ screenState: 'checking', statusText: TEXT_CHECKING });
    try {
      const r = await invoke<UpdateStatus>('check_updates');
      model = afterCheck(model, r);
      view.update(model);
    } catch (reason) {
      fail(ERROR_PREFIX.check, reason);
    }
  }

  async function install(): Promise<void> {
    set({ screenState: 'installing', progressPercent: 0 });
    try {
      await invoke('install_client');
    } catch (reason) {
      fail(ERROR_PREFIX.install, reason);
      return;
    }
    // A failure here is the check's own and carries its prefix.
    await check();
  }

  async function update(): Promise<void> {
    set({ screenState: 'updating', progressPercent: 0 });
    try {
      await invoke('apply_updates');
      // No new check: the badge keeps the level seen before the update.
      set({ screenState: 'ready', statusText: TEXT_READY, progressPercent: 100 });
    } catch (reason) {
      fail(ERROR_PREFIX.update, reason);
    }
  }

  async function launch(): Promise<void> {
    try {
      await invoke('launch_game');
    } catch (reason) {
      fail(ERROR_PREFIX.launch, reason);
    }
  }

  function onAction(): void {
    switch (model.screenState) {
      case 'install':
        void install();
        break;
      case 'pending':
        void update();
        break;
      case 'ready':
        void launch();
        break;
      case 'error':
        void check();
        break;
      default:
        break; // disabled while a long operation runs
    }
  }

  function onQuickLink(link: QuickLink): void {
    openLink(link.url).catch(() => invoke('open_url', { url: link.url }).catch(() => undefined));
  }

  const view: View = mountView(root, {
    onAction,
    onQuickLink,
    onMinimize: () => void minimizeWindow().catch(() => undefined),
    onClose: () => void closeWindow().catch(() => undefined),
  });
  view.update(model);

  listen('patch-progress', (payload) => {
    const p = payload as ProgressPayload;
    set({ progressPercent: p.percent, statusText: p.description });
  }).then(
    (stop) => {
      if (destroyed) stop();
      else unlisten = stop;
    },
    () => undefined,
  );

  void check();

  return {
    destroy() {
      destroyed = true;
      unlisten?.();
      unlisten = null;
      view.destroy();
    },
  };
}
