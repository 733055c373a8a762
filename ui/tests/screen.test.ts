import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { mountScreen, type Screen } from '../src/screen';
import { FakeBridge, settle } from './fake_bridge';

let bridge: FakeBridge;
let root: HTMLElement;
let screen: Screen;

const $ = (sel: string) => root.querySelector(sel) as HTMLElement | null;
const action = () => $('.action-btn') as HTMLButtonElement;
const statusText = () => $('.statusbar-text')!.textContent;
const fillWidth = () => $('.statusbar-fill')!.style.width;
const badge = () => $('.hero-version')?.textContent ?? null;

function status(over: Partial<{ latest: number; local: number; needs_install: boolean; pending: number }>) {
  return { latest: 5, local: 5, needs_install: false, pending: 0, ...over };
}

async function mountAndCheck(outcome: { ok: unknown } | { error: unknown }) {
  screen = mountScreen(root);
  await settle();
  await bridge.answer('check_updates', outcome);
}

beforeEach(() => {
  bridge = new FakeBridge();
  window.vandel = bridge;
  document.body.innerHTML = '<div id="root"></div>';
  root = document.getElementById('root')!;
});

afterEach(() => {
  screen?.destroy();
  delete window.vandel;
});

describe('structure', () => {
  it('renders three bands, each holding its own controls', () => {
    screen = mountScreen(root);
    expect([...$('.patcher')!.children].map((e) => e.className)).toEqual(['hero', 'panel', 'statusbar']);
    // The window buttons sit in the title bar inside the hero (the drag region).
    for (const sel of ['.tb-minimize', '.tb-close']) {
      expect($(sel)!.closest('.titlebar')!.closest('.hero')).not.toBeNull();
    }
    expect($('.quick-links')!.closest('.panel')).not.toBeNull();
    expect($('.action-btn')!.closest('.panel')).not.toBeNull();
    expect($('.statusbar-fill')!.closest('.statusbar-track')!.closest('.statusbar')).not.toBeNull();
    expect($('.statusbar-text')!.closest('.statusbar')).not.toBeNull();
    expect($('.tb-minimize')!.title).toBe('Minimizar');
    expect($('.tb-minimize')!.textContent).toBe('\u2500');
    expect($('.tb-close')!.title).toBe('Fechar');
    expect($('.tb-close')!.textContent).toBe('\u2715');
    expect($('.hero-title')!.textContent).toBe('Vandel');
    expect($('.hero-sub')!.textContent).toBe('Ragnarok Online');
    expect($('.statusbar-label')!.textContent).toBe('Status:');
  });

  it('shows the three quick links in order with their colours and icons', () => {
    screen = mountScreen(root);
    const items = [...root.querySelectorAll('.ql-item')].map((item) => ({
      icon: item.querySelector('.ql-icon')!.textContent,
      color: (item.querySelector('.ql-icon') as HTMLElement).style.background,
      label: item.querySelector('.ql-label')!.textContent,
      sub: item.querySelector('.ql-sub')!.textContent,
    }));
    expect(items).toEqual([
      { icon: '⚔', color: 'rgb(192, 57, 43)', label: 'Registrar', sub: 'criar uma conta' },
      { icon: '★', color: 'rgb(142, 68, 173)', label: 'Votar', sub: 'recompensas exclusivas' },
      { icon: '✦', color: 'rgb(41, 128, 185)', label: 'Suporte', sub: 'visite nosso fórum' },
    ]);
  });
});

describe('start and check', () => {
  it('subscribes, checks at once and shows the checking screen', async () => {
    screen = mountScreen(root);
    expect(bridge.names()).toEqual(['check_updates']);
    expect(bridge.calls[0].args).toBeUndefined();
    expect(bridge.handlers.has('patch-progress')).toBe(true);
    expect(action().textContent).toBe('Verificando...');
    expect(action().className).toBe('action-btn');
    expect(action().disabled).toBe(true);
    expect(statusText()).toBe('Verificando...');
    expect(fillWidth()).toBe('0%');
    expect(badge()).toBeNull();
  });

  it.each([
    ['needs install wins over pending', status({ needs_install: true, pending: 4, local: 0 }), 'Instalar Cliente', 'action-btn action-install', 'Cliente não encontrado.', '0%'],
    ['nothing pending', status({ pending: 0 }), 'Iniciar Jogo', 'action-btn action-play', 'Pronto para jogar!', '100%'],
    ['three pending', status({ pending: 3, local: 2 }), 'Atualizar', 'action-btn', '3 atualização(ões) disponível(is)', '0%'],
  ])('%s', async (_name, r, label, cls, text, width) => {
    await mountAndCheck({ ok: r });
    expect(action().textContent).toBe(label);
    expect(action().className).toBe(cls);
    expect(action().disabled).toBe(false);
    expect(statusText()).toBe(text);
    expect(fillWidth()).toBe(width);
  });

  it.each([
    [0, null],
    [7, 'v7'],
  ])('local %i shows badge %s', async (local, text) => {
    await mountAndCheck({ ok: status({ local }) });
    expect(badge()).toBe(text);
  });

  it('a failed check shows the error and keeps the bar and the last status', async () => {
    await mountAndCheck({ ok: status({ pending: 0, local: 4 }) });
    action().click(); // launch
    await bridge.answer('launch_game', { error: 'boom' });
    action().click(); // retry
    expect(action().textContent).toBe('Verificando...');
    expect(statusText()).toBe('Verificando...');
    expect(fillWidth()).toBe('100%');
    await bridge.answer('check_updates', { error: 'Erro HTTP: 503 Service Unavailable' });
    expect(statusText()).toBe('Erro: Erro HTTP: 503 Service Unavailable');
    expect(action().textContent).toBe('Tentar Novamente');
    expect(action().className).toBe('action-btn action-error');
    expect(action().disabled).toBe(false);
    expect(fillWidth()).toBe('100%');
    expect(badge()).toBe('v4');
  });

  it('an error wrapped by the shell is shown as its bare text', async () => {
    await mountAndCheck({ error: new Error('sem rede') });
    expect(statusText()).toBe('Erro: sem rede');
  });
});

describe('install', () => {
  it('installs, shows progress, then checks again', async () => {
    await mountAndCheck({ ok: status({ needs_install: true, local: 0, pending: 0 }) });
    bridge.emit('patch-progress', { patch_id: 0, description: 'x', percent: 40 });
    action().click();
    expect(bridge.names()).toEqual(['check_updates', 'install_client']);
    expect(bridge.calls[1].args).toBeUndefined();
    expect(action().textContent).toBe('Instalando...');
    expect(action().disabled).toBe(true);
    expect(fillWidth()).toBe('0%');
    expect(statusText()).toBe('x'); // kept until the first event
    action().click(); // disabled: nothing happens
    expect(bridge.names()).toHaveLength(2);

    bridge.emit('patch-progress', { patch_id: 0, description: 'Baixando cliente... 25%', percent: 25 });
    expect(statusText()).toBe('Baixando cliente... 25%');
    expect(fillWidth()).toBe('25%');
    expect(action().disabled).toBe(true);

    await bridge.answer('install_client', { ok: null });
    expect(bridge.names()).toEqual(['check_updates', 'install_client', 'check_updates']);
    expect(action().textContent).toBe('Verificando...');
    expect(statusText()).toBe('Verificando...');
    await bridge.answer('check_updates', { ok: status({ local: 0, pending: 5 }) });
    expect(action().textContent).toBe('Atualizar');
    expect(statusText()).toBe('5 atualização(ões) disponível(is)');
  });

  it('a failed install shows its own prefix', async () => {
    await mountAndCheck({ ok: status({ needs_install: true }) });
    action().click();
    await bridge.answer('install_client', { error: 'Erro ao escrever: disco cheio (os error 28)' });
    expect(statusText()).toBe('Erro na instalação: Erro ao escrever: disco cheio (os error 28)');
    expect(action().textContent).toBe('Tentar Novamente');
  });

  it('a failed follow-up check carries the check prefix', async () => {
    await mountAndCheck({ ok: status({ needs_install: true }) });
    action().click();
    await bridge.answer('install_client', { ok: null });
    await bridge.answer('check_updates', { error: 'E' });
    expect(statusText()).toBe('Erro: E');
  });
});

describe('update', () => {
  it('updates without checking again; the badge keeps the old level', async () => {
    await mountAndCheck({ ok: status({ local: 3, pending: 2 }) });
    action().click();
    expect(bridge.names()).toEqual(['check_updates', 'apply_updates']);
    expect(action().textContent).toBe('Atualizando...');
    expect(action().disabled).toBe(true);
    expect(statusText()).toBe('2 atualização(ões) disponível(is)');
    bridge.emit('patch-progress', { patch_id: 4, description: 'Aplicando patch 4...', percent: 50 });
    expect(statusText()).toBe('Aplicando patch 4...');
    expect(fillWidth()).toBe('50%');
    await bridge.answer('apply_updates', { ok: null });
    expect(bridge.names()).toEqual(['check_updates', 'apply_updates']);
    expect(action().textContent).toBe('Iniciar Jogo');
    expect(action().className).toBe('action-btn action-play');
    expect(statusText()).toBe('Pronto para jogar!');
    expect(fillWidth()).toBe('100%');
    expect(badge()).toBe('v3');
  });

  it('a failed update keeps the bar where it stopped and the error unchanged', async () => {
    await mountAndCheck({ ok: status({ local: 3, pending: 2 }) });
    action().click();
    bridge.emit('patch-progress', { patch_id: 4, description: 'Baixando', percent: 30 });
    const e = 'Erro HTTP: 404 Not Found  «patch_4.zip»';
    await bridge.answer('apply_updates', { error: e });
    expect(statusText()).toBe('Erro ao atualizar: ' + e);
    expect(fillWidth()).toBe('30%');
    action().click();
    expect(bridge.names()).toEqual(['check_updates', 'apply_updates', 'check_updates']);
  });
});

describe('launch', () => {
  it('launches without changing the screen, and shows a failure', async () => {
    await mountAndCheck({ ok: status({ pending: 0 }) });
    action().click();
    expect(bridge.names()).toEqual(['check_updates', 'launch_game']);
    expect(action().textContent).toBe('Iniciar Jogo');
    expect(statusText()).toBe('Pronto para jogar!');
    await bridge.answer('launch_game', { error: 'O sistema não encontrou o arquivo (os error 2)' });
    expect(statusText()).toBe('Erro ao iniciar jogo: O sistema não encontrou o arquivo (os error 2)');
    expect(action().textContent).toBe('Tentar Novamente');
  });
});

describe('progress, links and title bar in any state', () => {
  it('applies progress events in every state', async () => {
    screen = mountScreen(root);
    bridge.emit('patch-progress', { patch_id: 0, description: 'cedo', percent: 12 });
    expect(statusText()).toBe('cedo');
    expect(fillWidth()).toBe('12%');
    expect(action().textContent).toBe('Verificando...');
    await bridge.answer('check_updates', { error: 'x' });
    bridge.emit('patch-progress', { patch_id: 9, description: 'tarde', percent: 101 });
    expect(statusText()).toBe('tarde');
    expect(fillWidth()).toBe('101%');
    expect(action().textContent).toBe('Tentar Novamente');
  });

  it('quick links try the link facility first, then open_url', async () => {
    await mountAndCheck({ ok: status({ needs_install: true }) });
    action().click(); // a download is running
    const items = [...root.querySelectorAll('.ql-item')] as HTMLElement[];
    items.forEach((i) => i.click());
    await settle();
    const urls = ['https://vandel.site/registrar', 'https://vandel.site/vote', 'https://vandel.site/suporte'];
    expect(bridge.opened).toEqual(urls);
    expect(bridge.calls.slice(2)).toEqual(urls.map((url) => ({ name: 'open_url', args: { url } })));
    // A failing open_url changes nothing; the download goes on.
    await bridge.answer('open_url', { error: 'no handler' });
    expect(action().textContent).toBe('Instalando...');
    bridge.emit('patch-progress', { patch_id: 0, description: 'Baixando', percent: 60 });
    expect(fillWidth()).toBe('60%');
  });

  it('a granted link request does not fall back', async () => {
    bridge.openLinkRefuses = false;
    screen = mountScreen(root);
    (root.querySelector('.ql-item') as HTMLElement).click();
    await settle();
    expect(bridge.opened).toEqual(['https://vandel.site/registrar']);
    expect(bridge.names()).toEqual(['check_updates']);
  });

  it('title-bar buttons minimise and close while a command runs', async () => {
    screen = mountScreen(root);
    $('.tb-minimize')!.click();
    $('.tb-close')!.click();
    await settle();
    expect(bridge.minimized).toBe(1);
    expect(bridge.closed).toBe(1);
  });

  it('ends the subscription when torn down', async () => {
    screen = mountScreen(root);
    await settle();
    screen.destroy();
    expect(bridge.unlistened).toBe(1);
    expect(bridge.handlers.has('patch-progress')).toBe(false);
  });

  it('a failed subscription is not reported and the check still runs', async () => {
    bridge.listen = () => Promise.reject('denied');
    await mountAndCheck({ ok: status({ pending: 1 }) });
    expect(statusText()).toBe('1 atualização(ões) disponível(is)');
  });
});
