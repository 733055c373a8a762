import './style.css';
import { mountScreen } from './screen';

const root = document.getElementById('root');
if (root) {
  const screen = mountScreen(root);
  window.addEventListener('pagehide', () => screen.destroy(), { once: true });
}
